#pragma once
// The panes of the catalogue's tools, for the window: the engine library
// knows no widgets, so the pane of each engine is found here.

#include <QWidget>

#include <memory>

class Module;

// The pane of a tool of the catalogue, made for its engine; each pane is
// titled with its description's title in the user's language (the tool
// panel's name for it). None for an engine this knows no pane for.
std::unique_ptr<QWidget> makeToolPane(Module &engine);
