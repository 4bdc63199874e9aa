/*
 * Serves commit hashes that build-time macros supply. A three-name table is built once during
 * static initialisation. version returns the application hash directly, versions returns the
 * table, and versions_formatted writes one tab-separated line per component.
 */
#include <kv/git_version.h>

#include <kv/git_version_hashes.h>

#include <sstream>

std::map<std::string, std::string> const git_version::_versions = git_version::init_versions();

std::map<std::string, std::string> git_version::init_versions()
{
    std::map<std::string, std::string> table;
    table.emplace("application", KV_GIT_VERSION_APPLICATION);
    table.emplace("kv_infrastructure", KV_GIT_VERSION_INFRASTRUCTURE);
    table.emplace("kv_toolkit", KV_GIT_VERSION_TOOLKIT);
    return table;
}

std::string git_version::version()
{
    return KV_GIT_VERSION_APPLICATION;
}

std::map<std::string, std::string> git_version::versions()
{
    return _versions;
}

std::string git_version::versions_formatted()
{
    std::ostringstream text;
    // std::map iterates in key order: application, kv_infrastructure, kv_toolkit.
    for (auto const& [name, hash] : versions())
        text << "Component: " << name << "\tVersion: " << hash << std::endl;
    return text.str();
}
