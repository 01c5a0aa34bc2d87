#include "ToolCatalog.h"

#include "BalanceModule.h"
#include "BrightnessModule.h"
#include "LevelsModule.h"
#include "NoiseReductionModule.h"
#include "SaturationModule.h"
#include "SharpnessModule.h"
#include "ToneModule.h"

namespace {

template <class Tool>
std::unique_ptr<Module> make(ModuleHost &host)
{
    return std::make_unique<Tool>(host);
}

} // namespace

const std::vector<ToolEntry> &toolCatalog()
{
    static const std::vector<ToolEntry> tools = {
        {QStringLiteral("brightness"), make<BrightnessModule>},
        {QStringLiteral("levels"), make<LevelsModule>},
        {QStringLiteral("balance"), make<BalanceModule>},
        {QStringLiteral("saturation"), make<SaturationModule>},
        {QStringLiteral("tone"), make<ToneModule>},
        {QStringLiteral("sharpness"), make<SharpnessModule>},
        {QStringLiteral("noise-reduction"), make<NoiseReductionModule>},
    };
    return tools;
}

const ToolEntry *findTool(const QString &name)
{
    for (const ToolEntry &entry : toolCatalog())
        if (entry.name == name)
            return &entry;
    return nullptr;
}
