/*
 * Reads the Help menu's three addresses from the settings file, percent-encodes text for URL
 * queries, and builds the related-software entries once, each address carrying its product name as
 * an encoded query.
 */
#include "WebLinks.h"

#include "core/IniFile.h"

namespace tessaro {

THelpLinks ReadHelpLinks(const TIniFile& settings) {
    // Each ReadString call falls back to the program's own page only when its key is absent, so an
    // empty stored value reaches THelpLinks as is.
    return {settings.ReadString(HelpLinksSection, HelpLinkKey, TessaroHelpUrl),
            settings.ReadString(HelpLinksSection, HomeLinkKey, TessaroHomeUrl),
            settings.ReadString(HelpLinksSection, SupportLinkKey, TessaroSupportUrl)};
}

std::string UrlQueryEncode(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string encoded;
    // Iterating as unsigned char keeps bytes of 0x80 and above, such as UTF-8 letters, positive,
    // so the shifts below index the table within 0 to 15.
    for (unsigned char c : text) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
                                c == '~';
        if (unreserved) {
            encoded += char(c);
        } else {
            encoded += '%';
            // The high half of the byte comes first, then the low half; a space (0x20) becomes
            // "%20" and '/' (0x2F) becomes "%2F".
            encoded += hex[c >> 4];
            encoded += hex[c & 15];
        }
    }
    return encoded;
}

const std::vector<TRelatedProduct>& RelatedSoftware() {
    // A function-local static is built on the first call only, and C++ makes that first build
    // thread-safe.
    static const std::vector<TRelatedProduct> products = [] {
        const char* names[] = {"Tessaro Audio Converter", "Tessaro Video Joiner",
                               "Tessaro Video Splitter",  "Tessaro DVD Burner",
                               "Tessaro Screen Recorder", "Tessaro Photo Slideshow",
                               "Tessaro Subtitle Editor", "Tessaro Media Player",
                               "Tessaro CD Ripper",       "Tessaro GIF Maker"};
        std::vector<TRelatedProduct> list;
        for (const char* name : names) {
            // A name "A B" yields TessaroRelatedUrl followed by "?product=A%20B".
            list.push_back(
                {name, std::string(TessaroRelatedUrl) + "?product=" + UrlQueryEncode(name)});
        }
        return list;
    }();
    return products;
}

} // namespace tessaro
