// SPDX-License-Identifier: GPL-3.0-or-later
// windowskit.h - what the windows' tests share, on top of the shared test
// files: scripted dialogs, sound files, the whole program started on
// temporary folders, a session behind a recording user interface, and the
// controls reached by name.
#pragma once

#include "controlaccess.h"
#include "scripteddialogs.h"
#include "soundfiles.h"
#include "startedprogram.h"
#include "testfiles.h"
#include "windowsession.h"
