/*
 * Fills the framework's configuration record for the instrument: names, four-character
 * identifiers, channel layout, MIDI abilities and editor size limits. The caller supplies the
 * parameter and preset counts.
 */
#include "PluginConfiguration.h"
#include "VellacornQuillon.h"

iplug::PluginConfiguration BuildPluginConfiguration(int nParams, int nPresets)
{
  iplug::PluginConfiguration config;
  config.nParams = nParams;
  config.nPresets = nPresets;
  // In the framework's notation, "0-2" means no audio inputs and two outputs.
  config.channelIOStr = "0-2";
  config.pluginName = "Vellacorn Quillon";
  config.productName = "Vellacorn Quillon";
  config.mfrName = "Vellacorn";
  config.vendorVersion = 0x10000;
  config.uniqueID = iplug::FourCharCode('Z', 'e', 'P', 'W');
  config.mfrID = iplug::FourCharCode('V', 'L', 'Q', 'N');
  config.latency = 0;
  config.plugDoesMidiIn = true;
  config.plugDoesMidiOut = false;
  config.plugDoesMPE = false;
  config.plugDoesChunks = false;
  config.plugType = 1;
  config.plugHasUI = true;
  config.plugWidth = 1100;
  config.plugHeight = 640;
  config.plugMinWidth = 550;
  config.plugMaxWidth = 4400;
  config.plugMinHeight = 80;
  config.plugMaxHeight = 1600;
  config.plugHostResize = false;
  config.bundleID = "";
  return config;
}
