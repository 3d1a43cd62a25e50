#pragma once
// What the gathered signatures of a root version amount to: installations take version N only
// with ROOTTHRESHOLD signatures of version N-1's ROOTKEYs and of its own.
#include <ostream>
#include <string>
#include <vector>

#include "publish/SignatureBlocks.h"

// When `file` is a root version ([ROOT] VERSION=N), says how many of each threshold the
// signatures meet, and which are short; says nothing for any other file. Version N-1 is the
// file N-1.ini beside it; version 0 (PUBLICKEY) is left to the --key check.
void ReportRootSigners(const std::string& file, const std::vector<TSignatureBlock>& signatures,
                       std::ostream& messages);
