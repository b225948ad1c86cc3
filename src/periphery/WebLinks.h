// The program's web addresses: home page, help page, support page, download page and the
// pages about related software. The help, home and support pages can be set in the settings
// file, so a distribution can point them at its own pages or hide them.
#pragma once

#include <string>
#include <vector>

namespace tessaro {

inline constexpr const char* TessaroHomeUrl = "https://tessaro.example.org/";
inline constexpr const char* TessaroHelpUrl = "https://tessaro.example.org/help/";
inline constexpr const char* TessaroSupportUrl = "https://tessaro.example.org/support/";
inline constexpr const char* TessaroRelatedUrl = "https://tessaro.example.org/related";
// The page the new-version notice opens when the user accepts the upgrade.
inline constexpr const char* TessaroDownloadUrl = "https://tessaro.example.org/download/";

class TIniFile;

// The pages the Help menu and the about window open; an empty address hides its item.
struct THelpLinks {
    std::string help;
    std::string home;
    std::string support;
};

// The settings file's section and keys for the help links.
inline constexpr const char* HelpLinksSection = "links";
inline constexpr const char* HelpLinkKey = "help";
inline constexpr const char* HomeLinkKey = "home";
inline constexpr const char* SupportLinkKey = "support";

// The links as set in the settings file; a key that is missing keeps the program's own page,
// a key set to nothing hides the item.
THelpLinks ReadHelpLinks(const TIniFile& settings);

struct TRelatedProduct {
    std::string name;
    std::string url; // the related page with the product name as its query
};

// The ten entries of the "Related Software" menu.
const std::vector<TRelatedProduct>& RelatedSoftware();

// Percent-encodes text for use inside a URL query (RFC 3986 unreserved bytes stay).
std::string UrlQueryEncode(const std::string& text);

} // namespace tessaro
