// program.cpp - the program's operations.
#include "program.h"

#include "session.h"

namespace velmora {

struct Program::Impl {
    Impl(UserInterface &u, ProgramEnvironment e) : ui(u), env(std::move(e)) {}
    UserInterface &ui;
    ProgramEnvironment env;
    SessionState state;
    bool logMode = false;
    bool savePositions = false;
};

ProgramEnvironment defaultEnvironment(const std::filesystem::path &executableDir)
{
    ProgramEnvironment env;
    env.libraryDirs.push_back(executableDir);
    return env;
}

Program::Program(UserInterface &ui, ProgramEnvironment environment) : impl_(new Impl(ui, std::move(environment))) {}
Program::~Program() { delete impl_; }

void Program::startUp(const ScreenMetrics &) {}
TwipsPoint Program::savedPosition(WindowId) const { return {}; }
bool Program::closeRequested() { return true; }
void Program::openFile() {}
void Program::save() {}
void Program::saveAs() {}
void Program::undo() {}
void Program::redo() {}
void Program::processa() {}
void Program::refreshInformation() {}
void Program::frequencyKnobScrolled(int) {}
void Program::frequencyKnobChanged() {}
void Program::bandWidthKnobScrolled(int) {}
void Program::gainKnobScrolled(int) {}
void Program::gainRangeClicked(bool) {}
void Program::faderMoved(int) {}
void Program::monitorOpened() {}
void Program::monitorClosed(TwipsPoint) {}
void Program::updateMonitor(GdiDC *, int, int) {}
std::array<std::string, 11> Program::frequencyLabels() const { return {}; }
std::array<std::string, 7> Program::gainLabels() { return {}; }
bool Program::logMode() const { return impl_->logMode; }
void Program::setLogMode(bool on) { impl_->logMode = on; }
bool Program::savePositions() const { return impl_->savePositions; }
void Program::setSavePositions(bool on) { impl_->savePositions = on; }
void Program::preferencesConfirmed() {}
FrequencyScale Program::frequencyScale() const { return {}; }
int Program::frequencyLimit() const { return 0; }
std::int32_t Program::centreFrequency() const { return impl_->state.centreFrequency; }
void Program::setScaleMode(int) {}
void Program::setTypedFrequency() {}
FrequencyParametersCheck Program::confirmFrequencyParameters(long, long, long, int)
{
    return FrequencyParametersCheck::accepted;
}
bool Program::fileOpen() const { return false; }
const SessionState &Program::state() const { return impl_->state; }

}  // namespace velmora
