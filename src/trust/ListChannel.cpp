/*
 * Compares the list's channel with the installed one, ignoring ASCII case, and returns the refusal
 * text or an empty string.
 */
#include "trust/ListChannel.h"

#include "core/Ascii.h"
#include "core/Channel.h"

std::string ChannelMismatch(const std::string& installed, const std::string& listed,
                            bool signedList) {
  if (listed.empty() && !signedList) return {};
  // Only a signed list gets the default here.
  const std::string channel = listed.empty() ? kDefaultChannel : listed;
  if (EqualsIgnoringAsciiCase(channel, installed)) return {};
  return "the list is for channel \"" + channel + "\"" +
         (listed.empty() ? " (it names none)" : "") + ", this installation follows \"" + installed +
         "\" ([UPDATE] CHANNEL of Updater.ini)";
}
