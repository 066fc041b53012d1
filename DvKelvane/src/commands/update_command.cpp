// update COLLECTION KEY --set/--unset/--push/--pull ... [--item COLLECTION KEY ...]: changes
// stored items in place, all in one UpdateItem request.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "commands/command_support.h"
#include "commands/commands.h"
#include "exit_codes.h"

namespace dvkelvane {
namespace {

// The operations of one update subcommand, in the order given, and the items they change.
struct UpdateArguments {
  // This pair names the first item, the one that operations change until an --item appears.
  std::string collection;
  std::string key;
  // These lists and items give the parser typed targets for the options. BuildItemUpdates reads
  // the options' own results instead, because separate lists cannot tell whether a --push came
  // before or after an --item.
  std::vector<std::string> set, unset, push, pull;
  std::vector<std::pair<std::string, std::string>> items;
};

// Splits PATH=VALUE at its first "="; false when there is none or PATH is empty.
bool SplitAssignment(const std::string& text, std::string& path, std::string& value) {
  // Only the first "=" splits, so note=a=b gives the path note and the value a=b. note= succeeds
  // with an empty value, which the caller refuses; =x fails because its path would be empty.
  const std::size_t equals = text.find('=');
  if (equals == std::string::npos || equals == 0) return false;
  path = text.substr(0, equals);
  value = text.substr(equals + 1);
  return true;
}

// Rebuilds the list of item updates from the options in the order in which they were
// given: each --item starts a new item, each operation goes to the item before it.
bool BuildItemUpdates(const CLI::App& command, Session& session,
                      std::vector<DRVL_SDS::ItemUpdate>& updates) {
  static const std::map<std::string, std::string> kOperators = {
      {"--set", "$set"}, {"--unset", "$unset"}, {"--push", "$push"}, {"--pull", "$pull"}};
  // Counts the values already taken from each option, since the parse order names the option but
  // not which of its values is meant. For --set a=1 --item C K --set b=2 the order is set, item,
  // item, set with the indexes 0, 0, 1, 1: a=1 goes to the first item and b=2 to C/K.
  std::map<const CLI::Option*, std::size_t> consumed;
  std::string pending_collection;
  for (const CLI::Option* option : command.parse_order()) {
    const std::string name = option->get_name();
    // A new entry of the map starts at 0, and the increment takes effect after the old count has
    // been read.
    const std::size_t index = consumed[option]++;
    const std::string& value = option->results().at(index);
    if (name == "--item") {
      // Each occurrence of --item COLLECTION KEY appears once per value.
      if (index % 2 == 0) {
        pending_collection = value;
      } else {
        // The odd index is the KEY that completes the pair. The new item starts without operations
        // and becomes updates.back(), where the following ones go.
        updates.push_back({pending_collection, value, {}});
      }
      continue;
    }
    const auto op = kOperators.find(name);
    if (op == kOperators.end()) continue;  // a positional argument
    // Starts with the whole argument as the path, which is already right for --unset, even if it
    // contains "=". For the other operators SplitAssignment replaces path and value.
    DRVL_SDS::FieldUpdate field{value, op->second, ""};
    if (op->second != "$unset" && !SplitAssignment(value, field.jsonPath, field.newValue)) {
      session.ReportUsage(name + " takes PATH=VALUE, not " + Quoted(value) + ".");
      return false;
    }
    // Reached only by --unset "", because SplitAssignment has refused an empty path for the
    // others.
    if (field.jsonPath.empty()) {
      session.ReportUsage(name + " needs a member path.");
      return false;
    }
    if (op->second != "$unset" && field.newValue.empty()) {
      session.ReportUsage(name + " needs a value after \"=\" (use --unset to remove a member).");
      return false;
    }
    // Needs at least one item in updates; UpdateItems puts the first one there before the call.
    updates.back().operations.push_back(field);
  }
  return true;
}

int UpdateItems(Session& session, const CLI::App& command, const UpdateArguments& args) {
  // Seeds the list with the positional COLLECTION KEY, so operations before any --item have an
  // item to go to.
  std::vector<DRVL_SDS::ItemUpdate> updates{{args.collection, args.key, {}}};
  if (!BuildItemUpdates(command, session, updates)) return kExitUsage;
  std::size_t operations = 0;
  std::string keys;
  for (const auto& update : updates) {
    operations += update.operations.size();
    keys += (keys.empty() ? "" : ", ") + update.collection + "/" + update.key;
  }
  // Checks the total over all items, not each item by itself.
  if (operations == 0) {
    return session.ReportUsage("update needs at least one --set, --unset, --push or --pull.");
  }
  Json::Value details(Json::objectValue);
  // The cast picks one constructor of Json::Value; std::size_t matches none exactly on some
  // platforms and would be ambiguous.
  details["items"] = static_cast<Json::UInt64>(updates.size());
  details["operations"] = static_cast<Json::UInt64>(operations);
  return ReportChange(session, session.ops().UpdateItems(updates), "Updated " + keys + ".",
                      details);
}

}  // namespace

void AddUpdateCommand(CLI::App& app, Invocation& invocation) {
  auto updated = std::make_shared<UpdateArguments>();
  CLI::App* update =
      app.add_subcommand("update", "Change members of stored items in place, in one request");
  update->group("Generic store operations");
  update->add_option("COLLECTION", updated->collection, "The collection of the first item")
      ->required()
      ->check(NonEmpty());
  update->add_option("KEY", updated->key, "The key of the first item")
      ->required()
      ->check(NonEmpty());
  // A list option would otherwise take several words in a row. Here each occurrence takes exactly
  // one value, and TakeAll keeps the values of all occurrences, so --set a=1 --set b=2 yields
  // both.
  auto repeatable = [](CLI::Option* option) {
    option->expected(1)->allow_extra_args(false)->multi_option_policy(
        CLI::MultiOptionPolicy::TakeAll);
  };
  repeatable(update
                 ->add_option("--set", updated->set,
                              "Set the member at PATH (names joined by \".\") to "
                              "the text VALUE")
                 ->type_name("PATH=VALUE"));
  repeatable(update->add_option("--unset", updated->unset, "Remove the member at PATH")
                 ->type_name("PATH"));
  repeatable(
      update->add_option("--push", updated->push, "Append the text VALUE to the array at PATH")
          ->type_name("PATH=VALUE"));
  repeatable(update
                 ->add_option("--pull", updated->pull,
                              "Remove every element equal to VALUE from the array "
                              "at PATH")
                 ->type_name("PATH=VALUE"));
  // The element type is a pair, so each occurrence takes two values; BuildItemUpdates depends on
  // that when it tells COLLECTION from KEY by even and odd index.
  update
      ->add_option("--item", updated->items,
                   "Start another item: the operations after it change this one")
      ->type_name("COLLECTION KEY")
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  SetExamples(*update,
              "DvKelvane update _Asset '5&U100' --set state=3 --push tags=seen --unset note\n"
              "DvKelvane update _Asset '5&U100' --set state=3 --item _Asset '5&U101' "
              "--set state=3",
              "The operations apply in the order given to the item COLLECTION KEY; each\n"
              "--item COLLECTION KEY starts another item of the same request. The service\n"
              "applies all of them or none.");
  // The action needs the command itself as well as the arguments, because the order of the options
  // is kept there.
  SetAction(*update, invocation, [updated, update](Session& session) {
    return UpdateItems(session, *update, *updated);
  });
}

}  // namespace dvkelvane
