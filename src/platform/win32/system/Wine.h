#pragma once
// Whether the program runs under Wine, on a host's file system: links, modes and short names
// there are the host's and Wine's, not NTFS's, and some calls need another way.

// True when ntdll is Wine's (it exports wine_get_version); asked once.
bool UnderWine();
