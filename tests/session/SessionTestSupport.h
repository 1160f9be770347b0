/*
 * Supplies the session and pads tests with a private home folder and with in-memory twins of the
 * fixture files. The record builders start from default structures and set only what differs,
 * choosing values that are hard to write and read back: markup characters, outer spaces, negative
 * ids and numbers at the top of their range. A builder and its fixture have to change together,
 * since tests compare one against the other. The home folder works through an environment variable
 * shared by the whole process, so two such objects may only be nested, not interleaved.
 */
#pragma once
// Shared pieces of the session-file tests: a temporary Documents folder and the records of the fixtures.

#include "session/PadsFile.h"
#include "session/SessionData.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>

namespace plexo::test {

/** Points HOME at a fresh temporary folder for the life of the object, so Documents is HOME/Documents. */
class TemporaryDocuments
{
public:
    // The old HOME is copied into a string before setenv replaces it, because the pointer from
    // getenv may not outlive that call. A null result must not reach std::string, hence the check.
    TemporaryDocuments()
        : home(juce::File::createTempFile("plexo-home")),
          previousHome(std::getenv("HOME") != nullptr ? std::getenv("HOME") : "")
    {
        // createTempFile only picks an unused name, so the folder has to be made here.
        home.createDirectory();
        ::setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryDocuments()
    {
        ::setenv("HOME", previousHome.c_str(), 1);
        // Comes after HOME is restored, so the variable does not point at a deleted folder.
        home.deleteRecursively();
    }

    // Returns the path only. The folder does not exist until a test or the code under test creates
    // it.
    juce::File Documents() const { return home.getChildFile("Documents"); }
    juce::File Home() const { return home; }

private:
    juce::File home;
    std::string previousHome;
};

// Decodes the file as text, and a missing file reads as an empty string. Use a byte-wise read for
// content that is not text.
inline std::string ReadText(const juce::File& file) { return file.loadFileAsString().toStdString(); }

// Names the four values in the order of the structure, which the three adjacent bools would
// otherwise make easy to confuse.
inline SessionData::ChannelMixData Mix(float level, bool mute, bool disabled, bool link)
{
    return { level, mute, disabled, link };
}

inline ChannelUID Uid(int32_t commsUID, int32_t type, uint32_t bitmap)
{
    ChannelUID uid;
    uid.sessionUID.commsUID = commsUID;
    uid.sessionUID.type = type;
    uid.inputChannelBitmap = bitmap;
    return uid;
}

/** The record of tests/fixtures/session/four_devices.rus. */
inline SessionData FourDeviceRecord()
{
    SessionData data;
    data.audioDevices.resize(4);

    auto& cardova = data.audioDevices[0];
    cardova.uid = Uid(123456789, 18, 1);
    cardova.name = "Cardova";
    // 0.1 has no exact binary form, so this value shows whether the written text has enough digits
    // to restore the same float.
    cardova.inputLevelDB = 0.1f;
    cardova.colour = 4294901760u;
    cardova.position = 0;
    cardova.mixes[0] = Mix(-6.0f, true, false, true);
    cardova.mixes[6] = Mix(-60.5f, false, false, false);
    cardova.product = 60;
    cardova.sn = "SN-0001";
    cardova.pad = true;
    cardova.hpf = 2;
    cardova.trimwise = 1;
    cardova.fwVersion = "1.2.3";
    cardova.compressor.enabled = 1;
    cardova.sheenex.enabled = 1;
    cardova.numDeviceChannels = 1;
    cardova.numDeviceOutputChannels = 2;
    cardova.nonTaloChannelsMask = 1;
    cardova.headphoneIndex = 0;

    auto& wireless = data.audioDevices[1];
    // A negative id checks that the sign survives writing and reading.
    wireless.uid = Uid(-559038737, 13, 1);
    wireless.name = "Mics & Friends";
    wireless.solo = true;
    wireless.position = 1;
    wireless.product = 31;
    wireless.sn = "42";
    wireless.trimwise = 0;
    wireless.fwVersion = "2.0.4";
    wireless.noiseGate.enabled = 1;
    wireless.bassolo.enabled = 1;
    wireless.numDeviceChannels = 2;
    wireless.nonTaloChannelsMask = 1;

    auto& other = data.audioDevices[2];
    other.uid = Uid(-1, 0, 3);
    // The leading space must survive, so a reader may not trim text. The angle brackets in the
    // device name below need escaping in XML.
    other.name = " Studio In";
    other.stereo = true;
    other.inputLevelDB = -12.5f;
    other.position = 2;
    other.isNonTaloDevice = true;
    other.nonTaloDeviceUID = "hw:2,0";
    other.nonTaloDeviceName = "USB Audio <Pro>";
    other.numDeviceChannels = 2;
    other.nonTaloChannelsMask = 3;
    other.headphoneIndex = 3;

    // A slot without a uid that still carries a position and a changed mix. It shows that
    // unassigned slots are stored in full.
    auto& empty = data.audioDevices[3];
    empty.position = 3;
    empty.mixes[1] = Mix(6.0f, false, true, false);
    empty.nonTaloChannelsMask = 1;

    data.virtualDevices.resize(2);
    data.virtualDevices[0].uid = Uid(4, 0, 1);
    data.virtualDevices[0].name = "SYSTEM";
    data.virtualDevices[0].position = 4;
    data.virtualDevices[1].uid = Uid(5, 0, 1);
    data.virtualDevices[1].name = "Say \"it's\"";
    data.virtualDevices[1].position = 5;
    data.virtualDevices[1].colour = 4278255360u;

    data.sounds.uid = Uid(8, 0, 1);
    data.sounds.name = "SOUNDS";
    data.sounds.position = 6;
    data.sounds.colour = 4278190335u;

    data.numTotalRecordings = 4294967295u;
    data.headphoneMute = true;
    // The bitmap has only bit 31 set, which does not fit a signed 32-bit integer.
    data.cachedDevices[Uid(77, 16, 2147483648u)] = CachedDevice{ false, true, false, true };
    data.cachedDevices[Uid(-1, 0, 1)] = CachedDevice{ true, false, true, true };
    return data;
}

/** The records of tests/fixtures/pads/full.pads: pads 0 and 63 set, the rest default. */
inline KadraPadsData FullPadsRecords()
{
    KadraPadsData pads;
    KadraPadData& p = pads[0];
    p.name = "Airhorn & Co";
    p.colour = 4294901760u;
    p.soundPath = "/home/user/Documents/TALO Plexo/Sounds/1/Sound/Airhorn.mp3";
    p.pressMode = 2;
    p.mode = 1;
    p.loop = true;
    p.replay = false;
    p.triggerMode = 1;
    p.mixerAction = 3;
    p.censorCustom = true;
    p.censorPath = "/tmp/beep <1>.wav";
    p.fadeInSeconds = 1.5f;
    p.fadeOutSeconds = 0.25f;
    p.fadeExcludeHost = true;
    p.fxInput1 = 0;
    p.fxInput2 = 4;
    p.fxInput3 = 8;
    // The lowest of the four effect inputs' values here; the field must be read as signed.
    p.fxInput4 = -1;
    p.reverb = { 1, true, 0.5f, 233.0f, 3111.0f, 0.6f };
    p.echo = { 1, true, 140.0f, 5750.0f, 0.165f, 0.5f, 0.5f };
    p.pitchShift = { 1, false, 7.0f };
    p.distortion = { 1, true, 0.7f };
    p.robot = { 1, true, 1.0f / 3.0f };
    p.voiceDisguise = { 1, false };

    KadraPadData& q = pads[63];
    q.name = " trailing ";
    q.colour = 4278190080u;
    q.mode = 3;
    q.mixerAction = 4;
    q.fxInput1 = 5;
    q.fxInput2 = 1;
    q.fxInput3 = 2;
    q.fxInput4 = 3;
    q.pitchShift = { 1, true, -12.0f };
    q.voiceDisguise = { 1, true };
    return pads;
}

// Compares bits, not values: 0.0 and -0.0 differ, and a NaN equals another NaN with the same bits.
// This is stricter than == for checking a round trip.
inline bool SameFloats(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

} // namespace plexo::test
