/*
 * Holds the one ordered list of tool descriptions and looks tools up in it by linear search, by
 * name or by action title.
 */
#include "ToolCatalog.h"

#include "BalanceModule.h"
#include "BrightnessModule.h"
#include "LevelsModule.h"
#include "NoiseReductionModule.h"
#include "SaturationModule.h"
#include "SharpnessModule.h"
#include "ToneModule.h"

const std::vector<const ToolDescription *> &toolCatalog()
{
    // Built on the first call, so it does not depend on the order in which static objects of other
    // sources are initialised.
    static const std::vector<const ToolDescription *> tools = {
        &BrightnessModule::toolDescription(),     &LevelsModule::toolDescription(), &BalanceModule::toolDescription(),
        &SaturationModule::toolDescription(),     &ToneModule::toolDescription(),   &SharpnessModule::toolDescription(),
        &NoiseReductionModule::toolDescription(),
    };
    return tools;
}

const ToolDescription *findTool(const QString &name)
{
    // The match is exact and case-sensitive: "balance" finds the tool, "Balance" does not.
    for (const ToolDescription *tool : toolCatalog())
        if (tool->name == name)
            return tool;
    return nullptr;
}

const ToolDescription *findToolTitled(const QString &actionTitle)
{
    for (const ToolDescription *tool : toolCatalog())
        if (tool->actionTitle == actionTitle)
            return tool;
    return nullptr;
}
