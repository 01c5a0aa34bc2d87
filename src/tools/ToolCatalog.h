#pragma once
// The tools in the order the tool panel lists them, with the names
// vivenza-batch knows them by.

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class Module;
class ModuleHost;

struct ToolEntry {
    QString name; // lower case, as on the command line
    std::function<std::unique_ptr<Module>(ModuleHost &)> make;
};

const std::vector<ToolEntry> &toolCatalog();
// The entry of that name, or none.
const ToolEntry *findTool(const QString &name);
