#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/os/system_ports.h"
#include "support/memory_registry.h"

namespace vrbolan::testing {

// The system as a test answers it: online or not, the program's own path,
// the Documents folder, the lookup service's answers by address (each
// request recorded), and the registry in memory.
struct TestPorts {
    TestPorts() = default;
    TestPorts(const TestPorts&) = delete;
    TestPorts& operator=(const TestPorts&) = delete;

    bool online = true;
    std::u16string ownPath = u"C:\\Users\\Eva\\Downloads\\setup_12345.exe";
    std::u16string documents = u"C:\\Users\\Eva\\Documents";
    std::u16string windows = u"C:\\Windows";
    std::map<std::u16string, std::u16string> answers;  // a missing one fails: empty
    std::vector<std::u16string> requests;
    // Runs inside a lookup, while the GUI thread waits for the service.
    std::function<void()> duringLookup;
    MemoryRegistry registry;
    // What was handed to the system to start or open, in order.
    struct Started {
        std::u16string commandLine;
        bool show;
        bool operator==(const Started&) const = default;
    };
    std::vector<Started> started;
    std::vector<std::pair<std::u16string, std::u16string>> opened;
    // Files checked for a signature before a start, and the publisher they
    // had to be from. None of a test's files passes unless the test says
    // so; one that passes starts hidden, as the system's does.
    std::vector<std::u16string> checked;
    std::u16string publisher;
    bool signedByPublisher = false;
    // The attachment service's answer (none, as under Wine), whether the
    // volume keeps named streams, and what was asked of them, in order.
    AttachmentAnswer attachment;
    bool namedStreams = false;
    std::vector<std::u16string> marking;

    SystemPorts ports{[this] { return online; },
                      [this] { return ownPath; },
                      [this] { return documents; },
                      [this] { return windows; },
                      [this](const std::u16string& url) {
                          requests.push_back(url);
                          if (duringLookup) {
                              duringLookup();
                          }
                          const auto it = answers.find(url);
                          return it == answers.end() ? std::u16string() : it->second;
                      },
                      registry,
                      [this](const std::u16string& commandLine, bool show) {
                          started.push_back({commandLine, show});
                      },
                      [this](const std::u16string& file, const std::u16string& parameters) {
                          opened.emplace_back(file, parameters);
                      },
                      [this](const std::u16string& path, const std::u16string& commandLine,
                             const std::u16string& from) {
                          checked.push_back(path);
                          publisher = from;
                          if (signedByPublisher) {
                              started.push_back({commandLine, false});
                          }
                          return signedByPublisher;
                      },
                      {[this](const std::u16string& path, const std::u16string& source) {
                           marking.push_back(u"save " + path + u" from " + source);
                           return attachment;
                       },
                       [this](const std::u16string& path) {
                           marking.push_back(u"streams? " + path);
                           return namedStreams;
                       },
                       [this](const std::u16string& path, const std::string& content) {
                           marking.push_back(u"stream " + path + u" " +
                                             std::u16string(content.begin(), content.end()));
                       }}};
};

}  // namespace vrbolan::testing
