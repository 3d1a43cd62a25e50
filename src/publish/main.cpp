// updater-publish: writes the update list of a release directory.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "publish/Options.h"
#include "publish/Publish.h"
#include "publish/Refusal.h"

int main(int argc, char** argv) {
  try {
    const TOptions options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (options.help) {
      std::cout << UsageText();
      return 0;
    }
    Publish(options, std::cout, std::cerr);
    if (!std::cout) {
      std::cerr << "updater-publish: cannot write the list to standard output\n";
      return 1;
    }
    return 0;
  } catch (const ERefusal& refusal) {
    std::cerr << "updater-publish: " << refusal.what() << "\nNothing was written.\n";
  } catch (const std::exception& error) {
    std::cerr << "updater-publish: " << error.what() << "\n";
  }
  return 1;
}
