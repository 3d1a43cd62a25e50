// updater-publish: writes the update list of a release directory.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "publish/Console.h"
#include "publish/GatherSignatures.h"
#include "publish/Options.h"
#include "publish/Publish.h"
#include "publish/Refusal.h"
#include "publish/RootNext.h"

namespace {

// A command line it cannot use: one line, and where to look.
int BadUsage(const std::string& why) {
  std::cerr << "updater-publish: " << why << "; see updater-publish --help\n";
  return 1;
}

// A release or a command it refuses to write.
int Refused(const ERefusal& refusal) {
  std::cerr << "updater-publish: " << refusal.what() << "\nNothing was written.\n";
  return 1;
}

// A command of its own, named by the first argument: its options after that.
template <typename TParse, typename TDo>
int RunCommand(const std::vector<std::string>& args, TParse parse, TDo work) {
  decltype(parse(args)) options;
  try {
    options = parse(std::vector<std::string>(args.begin() + 1, args.end()));
  } catch (const ERefusal& refusal) {
    return BadUsage(refusal.what());
  }
  try {
    work(options, std::cerr);
  } catch (const ERefusal& refusal) {
    return Refused(refusal);
  }
  return 0;
}

int Run(const std::vector<std::string>& args) {
  if (!args.empty() && args[0] == "--gather-signatures")
    return RunCommand(args, ParseGatherOptions, GatherSignatures);
  if (!args.empty() && args[0] == "--root-next")
    return RunCommand(args, ParseRootNextOptions, RootNext);
  TOptions options;
  try {
    options = ParseOptions(args);
  } catch (const ERefusal& refusal) {
    return BadUsage(refusal.what());
  }
  if (options.help) {
    std::cout << UsageText() << std::flush;
    return 0;
  }
  try {
    Publish(options, std::cout, std::cerr);
  } catch (const ERefusal& refusal) {
    return Refused(refusal);
  }
  if (!std::cout) {
    std::cerr << "updater-publish: cannot write the list to standard output\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    UseUtf8Streams();
    return Run(ToolArguments(argc, argv));
  } catch (const std::exception& error) {
    std::cerr << "updater-publish: " << error.what() << "\n";
  }
  return 1;
}
