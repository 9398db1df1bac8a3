#pragma once

class PluginRegistry;

// Registers the Linux platform plug-ins, each under its own name, in the
// fixed order the app expects.
void RegisterGeneratedPlugins(PluginRegistry &registry);
