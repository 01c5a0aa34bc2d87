#include "ToolPane.h"

#include "BalanceModule.h"
#include "BalancePane.h"
#include "BrightnessModule.h"
#include "BrightnessPane.h"
#include "LevelsModule.h"
#include "LevelsPane.h"
#include "NoiseReductionModule.h"
#include "NoiseReductionPane.h"
#include "SaturationModule.h"
#include "SaturationPane.h"
#include "SharpnessModule.h"
#include "SharpnessPane.h"
#include "ToneModule.h"
#include "TonePane.h"

namespace {

using PaneMaker = std::unique_ptr<QWidget> (*)(Module &engine);

// The Pane for an Engine, or none for another kind of engine.
template <class Engine, class Pane>
std::unique_ptr<QWidget> paneFor(Module &engine)
{
    auto *tool = qobject_cast<Engine *>(&engine);
    return tool ? std::make_unique<Pane>(*tool) : nullptr;
}

// One entry per tool of the catalogue (a test makes sure of it).
const PaneMaker kPanes[] = {
    paneFor<BrightnessModule, BrightnessPane>,
    paneFor<LevelsModule, LevelsPane>,
    paneFor<BalanceModule, BalancePane>,
    paneFor<SaturationModule, SaturationPane>,
    paneFor<ToneModule, TonePane>,
    paneFor<SharpnessModule, SharpnessPane>,
    paneFor<NoiseReductionModule, NoiseReductionPane>,
};

} // namespace

std::unique_ptr<QWidget> makeToolPane(Module &engine)
{
    for (PaneMaker make : kPanes) {
        if (std::unique_ptr<QWidget> pane = make(engine))
            return pane;
    }
    return nullptr;
}
