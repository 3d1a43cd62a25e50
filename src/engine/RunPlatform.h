#pragma once
// Everything a run needs of the system it runs on, bound once per platform.
#include "core/IniFile.h"
#include "engine/EventPump.h"
#include "engine/HttpClient.h"
#include "engine/PatchDecoding.h"
#include "engine/RunFiles.h"

struct TRunPlatform {
  THttpClients& http;
  TRunFiles& files;
  TEventPump& events;
  TClock& clock;
  TProcessWatch& processes;
  // How the bytes of Config.ini and lists become text; none reads them as they are.
  TIniTextDecoder decoder = nullptr;
  // Where an installation's rollout share comes from; none: the standard library's device.
  TRandomSource* random = nullptr;
  // What applies patches to installed files; with none every changed file comes down whole.
  TPatchDecoder* patches = nullptr;
};
