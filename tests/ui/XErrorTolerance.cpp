// The display-bound tests ignore X protocol errors as the application does.

#include "XErrors.h"

namespace {

const bool installed = plexo::test::IgnoreXErrors();

} // namespace
