#pragma once
// The tools in the order the tool panel lists them, each by its description
// (which also makes its engine). The window, vivenza-batch and the action
// records know the tools from here only.

#include "ToolDescription.h"

#include <vector>

const std::vector<const ToolDescription *> &toolCatalog();
// The tool of that name (as on the command line), or none.
const ToolDescription *findTool(const QString &name);
// The tool whose records carry that ActionTitle, or none.
const ToolDescription *findToolTitled(const QString &actionTitle);
