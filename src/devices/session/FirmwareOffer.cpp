/*
 * Keeps the offer list in a function-local static and looks offers up by linear search.
 */
#include "devices/session/FirmwareOffer.h"

namespace plexo {

std::list<FirmwareOffer>& FirmwareOfferList()
{
    static std::list<FirmwareOffer> offers;
    return offers;
}

const FirmwareOffer* FindFirmwareOffer(const std::list<FirmwareOffer>& offers, std::uint16_t productCode)
{
    // The result points into the caller's list, so it is valid only while that element stays
    // there.
    for (const auto& offer : offers)
        if (offer.productCode == productCode)
            return &offer;
    return nullptr;
}

} // namespace plexo
