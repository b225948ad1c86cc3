/*
 * Tracks the one living application object through a file-scope pointer and keeps its paths and
 * strings behind guarded setters. The constructor asserts that no other instance is registered.
 * The destructor clears the pointer only while it still names this object. Path setters need more
 * than three characters and text setters need a non-empty value; otherwise the old value stays.
 * The version helpers format the build's version numbers as a spaced file-version text and as the
 * version people read.
 */
#include "core/GlobalObject.h"

#include <cassert>

#ifndef TESSARO_VERSION_MAJOR
#error "the build passes the project version as TESSARO_VERSION_MAJOR .. TESSARO_VERSION_TWEAK"
#endif

namespace tessaro {

namespace {

TGlobalObject* instance = nullptr;

void AssignPath(std::string& field, const std::string& value) {
    // For example, "/a/" is ignored and "/a/b" is kept.
    if (value.size() > 3) {
        field = value;
    }
}

void AssignText(std::string& field, const std::string& value) {
    if (!value.empty()) {
        field = value;
    }
}

} // namespace

TGlobalObject::TGlobalObject() {
    assert(instance == nullptr && "one application object at a time");
    instance = this;
}

TGlobalObject::~TGlobalObject() {
    // Checked so that destroying an object that is not the registered one leaves the registered
    // pointer alone.
    if (instance == this) {
        instance = nullptr;
    }
}

TGlobalObject* TGlobalObject::Instance() {
    return instance;
}

void TGlobalObject::SetHelpUrl(const std::string& value) {
    AssignText(helpUrl_, value);
}
void TGlobalObject::SetSettingsPath(const std::string& value) {
    AssignPath(settingsPath_, value);
}
void TGlobalObject::SetFormatPath(const std::string& value) {
    AssignPath(formatPath_, value);
}
void TGlobalObject::SetProductName(const std::string& value) {
    AssignText(productName_, value);
}
void TGlobalObject::SetVersionText(const std::string& value) {
    AssignText(versionText_, value);
}
void TGlobalObject::SetHomeUrl(const std::string& value) {
    AssignText(homeUrl_, value);
}
void TGlobalObject::SetDownloadUrl(const std::string& value) {
    AssignText(downloadUrl_, value);
}

std::string TGlobalObject::RightChars(const std::string& text, std::uint16_t count) {
    // RightChars("abcdef", 3) gives "def"; a count of 0 gives an empty string for any non-empty
    // text.
    return text.size() <= count ? text : text.substr(text.size() - count);
}

std::string TGlobalObject::VersionTextOf(unsigned major, unsigned minor, unsigned build,
                                         unsigned release) {
    // Build and release are appended without a dot, so 1, 2, 10, 5 gives " 1.2105 ", and the
    // result is ambiguous once a part has more than one digit.
    return " " + std::to_string(major) + "." + std::to_string(minor) + std::to_string(build) +
           std::to_string(release) + " ";
}

std::string TGlobalObject::ShownVersionOf(unsigned major, unsigned minor, unsigned patch) {
    std::string shown = std::to_string(major) + "." + std::to_string(minor);
    // Minor is always shown, even when it is 0: 2, 0, 7 gives "2.0.7" and 2, 0, 0 gives "2.0".
    if (patch != 0) {
        shown += "." + std::to_string(patch);
    }
    return shown;
}

std::string TGlobalObject::ShownVersion() {
    return ShownVersionOf(TESSARO_VERSION_MAJOR, TESSARO_VERSION_MINOR, TESSARO_VERSION_PATCH);
}

std::string TGlobalObject::FileVersionText() {
    return VersionTextOf(TESSARO_VERSION_MAJOR, TESSARO_VERSION_MINOR, TESSARO_VERSION_PATCH,
                         TESSARO_VERSION_TWEAK);
}

} // namespace tessaro
