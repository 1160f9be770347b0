// The application's entry point.

#include "ui/main/TALOPlexoApplication.h"

START_JUCE_APPLICATION(TALOPlexoApplication)
