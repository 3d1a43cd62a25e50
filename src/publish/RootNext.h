#pragma once
// updater-publish --root-next: the next version of the root of trust, root/N.ini, that names the
// keys which sign lists and the next root version, for the key holders to sign apart.
#include <ostream>
#include <string>
#include <vector>

struct TRootNextOptions {
  std::string dir;                    // the root/ directory beside the list, as uploaded
  std::vector<std::string> keys;      // KEYn: sign lists
  int threshold = 0;                  // THRESHOLD
  std::vector<std::string> rootKeys;  // ROOTKEYn: sign the next version; --key's when none
  int rootThreshold = 0;              // ROOTTHRESHOLD; THRESHOLD when 0
  int expiresDays = 0;
};

// `args` after "--root-next". Throws ERefusal for a command line it cannot use.
TRootNextOptions ParseRootNextOptions(const std::vector<std::string>& args);

// Writes DIR/N.ini, N one past the newest version in DIR (1 when there is none: version 0 is
// PUBLICKEY of Config.ini), and says who must sign it. Throws ERefusal for a key given twice, a
// threshold that its keys cannot reach, and a DIR whose newest file is not the version it names.
void RootNext(const TRootNextOptions& options, std::ostream& messages);
