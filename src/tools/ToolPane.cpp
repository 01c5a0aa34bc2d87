#include "ToolPane.h"

#include "BalancePane.h"
#include "BrightnessPane.h"
#include "LevelsPane.h"
#include "NoiseReductionPane.h"
#include "SaturationPane.h"
#include "SharpnessPane.h"
#include "TonePane.h"
#include "ToolDescription.h"

#include "BalanceModule.h"
#include "BrightnessModule.h"
#include "LevelsModule.h"
#include "NoiseReductionModule.h"
#include "SaturationModule.h"
#include "SharpnessModule.h"
#include "ToneModule.h"

namespace {

using PaneMaker = std::unique_ptr<QWidget> (*)(Module &engine);

// The Pane for an Engine, or none for another kind of engine.
template <class Engine, class Pane>
std::unique_ptr<QWidget> paneFor(Module &engine)
{
    auto *tool = qobject_cast<Engine *>(&engine);
    return tool ? std::make_unique<Pane>(*tool) : nullptr;
}

const PaneMaker kPanes[] = {
    paneFor<BrightnessModule, BrightnessPane>, paneFor<LevelsModule, LevelsPane>,
    paneFor<BalanceModule, BalancePane>,       paneFor<SaturationModule, SaturationPane>,
    paneFor<ToneModule, TonePane>,             paneFor<SharpnessModule, SharpnessPane>,
    paneFor<NoiseReductionModule, NoiseReductionPane>,
};

} // namespace

std::unique_ptr<QWidget> makeToolPane(Module &engine)
{
    for (PaneMaker make : kPanes) {
        if (std::unique_ptr<QWidget> pane = make(engine)) {
            if (const ToolDescription *tool = engine.description())
                pane->setWindowTitle(tool->title);
            return pane;
        }
    }
    return nullptr;
}
