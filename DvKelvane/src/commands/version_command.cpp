// version: the library's and the service's versions and the store's identifier.
#include <ostream>
#include <string>

#include "commands/command_support.h"
#include "commands/commands.h"
#include "exit_codes.h"
#include "text_table.h"

namespace dvkelvane {

void AddVersionCommand(CLI::App& app, Invocation& invocation) {
  CLI::App* version = app.add_subcommand(
      "version", "Show the library's version, the service's version and the store's identifier");
  SetExamples(*version, "DvKelvane version");
  // The command has no arguments, so the action captures nothing and needs no shared struct.
  SetAction(*version, invocation, [](Session& session) {
    const auto version = session.ops().Version();
    if (!version.ok) return session.ReportFailure(version);
    const std::string& client = version.value.client;
    const std::string& service = version.value.service;
    const std::string& guid = version.value.store_id;
    // Returns before the table is built, so standard output holds the JSON object alone and a
    // program can parse it whole.
    if (session.json()) {
      Json::Value result(Json::objectValue);
      result["clientVersion"] = client;
      result["serviceVersion"] = service;
      result["sdsGuid"] = guid;
      return session.PrintJson(result);
    }
    TextTable table({"Component", "Version"});
    table.AddRow({"library DvKelvaneSvcInt", client});
    table.AddRow({"service DvKelvaneSvc", service});
    table.Print(session.out());
    // Printed below the table because the identifier is not a version and belongs to neither
    // component.
    session.out() << "Store identifier: " << guid << '\n';
    // The cast gives this return the type int, like the others; a lambda without a declared return
    // type needs them all alike.
    return static_cast<int>(kExitSuccess);
  });
}

}  // namespace dvkelvane
