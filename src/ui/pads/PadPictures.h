#pragma once
// The pictures of the pads column, drawn as SVG in black and recoloured where they are used.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace pad_pictures {

enum class Picture
{
    // Mode icons.
    Sound,   // five level bars, 49 x 46
    Effects, // FX, 47 x 28
    Mixer,   // three fader tracks, 30 x 33
    Midi,    // MIDI, 139 x 52
    // The hover overlay.
    Plus,       // 492 x 492
    OneShot,    // the digit 1, 6 x 14
    Hold,       // a clock with a circular arrow, 22 x 22
    Toggle,     // I/O, 27 x 25
    Loop,       // an endless loop, 59 x 28
    NoLoop,     // the loop crossed out, 59 x 52
    Replay,     // a curved arrow turning back, 44 x 35
    Continue,   // an arrow into a bar, 49 x 33
    // The pad editor.
    PlayOnce,   // the digit 1 in a ring, 44 x 47
    Pencil,     // a pencil, 31 x 31
    Bin,        // a waste bin, 27 x 30
    ChooseFile, // an open folder, 37 x 31
    DropIn,     // an arrow into a tray, 37 x 30
    DropOut,    // an arrow out of a tray, 37 x 30
    // Paging.
    PreviousBank, // a chevron pointing left, 315 x 315
    NextBank      // a chevron pointing right, 451.846 x 451.847
};

/** The picture with its black replaced by colour. */
std::unique_ptr<juce::Drawable> Make(Picture picture, juce::Colour colour);

/** Installs the picture in white as the button's normal image and, when pressable, also as its mouse-over
    image with a copy in white darkened by 0.2 (0xffd4d4d4) as its pressed image. */
void SetWhiteImages(juce::DrawableButton& button, Picture picture, bool pressable = true);

/** How many pictures Make has built so far (the pads column builds them only when what they show changes). */
int BuildCount() noexcept;

} // namespace pad_pictures
