#pragma once

#include <map>
#include <string>

// The short commit hashes of the components this program was built from,
// written in by the build ("0000000" when built outside version control).
class git_version
{
public:
    git_version() = delete;

    // The application's hash.
    static std::string version();
    // Component name -> hash: "application", "kv_infrastructure", "kv_toolkit".
    static std::map<std::string, std::string> versions();
    // "Component: <name>\tVersion: <hash>\n" per component, by name.
    static std::string versions_formatted();

    static std::map<std::string, std::string> const _versions;

private:
    static std::map<std::string, std::string> init_versions();
};
