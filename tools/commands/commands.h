// The commands of the flic tool. Each takes the arguments after its name and returns the exit
// status; messages have already been printed.
#pragma once

#include <string>
#include <vector>

using Args = std::vector<std::string>;

int RunInfo(const Args& args);
int RunExport(const Args& args);
int RunGif(const Args& args);
int RunWebp(const Args& args);
int RunSheet(const Args& args);
int RunCheck(const Args& args);
int RunStamp(const Args& args);
int RunCreate(const Args& args);
int RunConvert(const Args& args);
int RunPack(const Args& args);
int RunRepair(const Args& args);
int RunAudio(const Args& args);
int RunAppend(const Args& args);
int RunInsert(const Args& args);
int RunReplace(const Args& args);
int RunDelete(const Args& args);
int RunSpeed(const Args& args);
// The frames of the demonstration animation, as PNGs.
int RunDemoFrames(const Args& args);
