#include "ToolCatalog.h"

#include "LevelsModule.h"
#include "SaturationModule.h"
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
        {QStringLiteral("levels"), make<LevelsModule>},
        {QStringLiteral("saturation"), make<SaturationModule>},
        {QStringLiteral("tone"), make<ToneModule>},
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
