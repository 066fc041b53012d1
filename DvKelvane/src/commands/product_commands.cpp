// products list|add|remove: the product-information records of "_ProdInfo".
#include <memory>
#include <string>
#include <vector>

#include "commands/command_support.h"
#include "commands/commands.h"
#include "exit_codes.h"
#include "record_printer.h"

namespace dvkelvane {
namespace {

// Joins all four parts with "&" and no escaping: Dravolin, Tool, 2.0 and en give
// "Dravolin&Tool&2.0&en". An empty fourth part still leaves its "&" at the end.
std::string UpiText(const DRVL_SDS::ProductInfo& info) {
  return info.upiPart1 + "&" + info.upiPart2 + "&" + info.upiPart3 + "&" + info.upiPart4;
}

// Leaves the fourth part out, so remove reports the same key, such as "Dravolin&Tool&2.0", whether
// or not D was given.
std::string ProductKey(const DRVL_SDS::ProductInfo& info) {
  return info.upiPart1 + "&" + info.upiPart2 + "&" + info.upiPart3;
}

// The options are bound to the members of info by reference, so info must outlive the parse; the
// callers keep it in a shared pointer. The order of these calls is the order of the arguments on
// the command line.
void AddPartArguments(CLI::App& command, DRVL_SDS::ProductInfo& info, bool with_fourth) {
  command.add_option("A", info.upiPart1, "First part of the UPI text A&B&C&D")
      ->required()
      ->check(NonEmpty());
  command.add_option("B", info.upiPart2, "Second part")->required()->check(NonEmpty());
  command.add_option("C", info.upiPart3, "Third part")->required()->check(NonEmpty());
  if (with_fourth) {
    command.add_option("D", info.upiPart4, "Fourth part")->required()->check(NonEmpty());
  } else {
    // Neither required nor checked: when D is left out, upiPart4 stays empty and goes to
    // RemoveProduct that way.
    command.add_option("D", info.upiPart4, "Fourth part, optional: the key is A&B&C alone");
  }
}

using ProductColumn = Column<DRVL_SDS::ProductInfo>;

// The list is built on the first call and lives until the program ends, so callers may hold the
// reference. The last column is computed from the other four by UpiText.
const std::vector<ProductColumn>& ProductColumns() {
  static const std::vector<ProductColumn> columns = {
      {"A", "upiPart1", [](const DRVL_SDS::ProductInfo& info) { return info.upiPart1; }},
      {"B", "upiPart2", [](const DRVL_SDS::ProductInfo& info) { return info.upiPart2; }},
      {"C", "upiPart3", [](const DRVL_SDS::ProductInfo& info) { return info.upiPart3; }},
      {"D", "upiPart4", [](const DRVL_SDS::ProductInfo& info) { return info.upiPart4; }},
      {"UPI", "upi", UpiText},
  };
  return columns;
}

int ListProducts(Session& session) {
  const auto products = session.ops().ListProducts();
  if (!products.ok) return session.ReportFailure(products);
  return PrintRecords(session, ProductColumns(), products.value,
                      Counted(products.value.size(), "product", "products"));
}

}  // namespace

void AddProductCommands(CLI::App& app, Invocation& invocation) {
  CLI::App* products = app.add_subcommand(
      "products", "List, add and remove product-information records (collection \"_ProdInfo\")");
  // Exactly one of list, add and remove must follow; products alone is refused while parsing.
  products->require_subcommand(1);
  SetExamples(*products, "DvKelvane products list\nDvKelvane products add Dravolin Tool 2.0 en");

  CLI::App* list = products->add_subcommand("list", "List every product-information record");
  SetExamples(*list, "DvKelvane products list --json");
  SetAction(*list, invocation, ListProducts);

  auto added = std::make_shared<DRVL_SDS::ProductInfo>();
  CLI::App* add = products->add_subcommand(
      "add", "Add a product-information record; its UPI text is A&B&C&D, its key A&B&C");
  AddPartArguments(*add, *added, true);
  SetExamples(*add, "DvKelvane products add Dravolin Tool 2.0 en");
  // The texts are built inside the action because the parts are still empty when the command is
  // declared; built outside, the UPI text would be "&&&".
  SetAction(*add, invocation, [added](Session& session) {
    Json::Value details(Json::objectValue);
    details["upi"] = UpiText(*added);
    return ReportChange(session, session.ops().AddProduct(*added),
                        "Added product " + UpiText(*added) + ".", details);
  });

  // A record of its own, so that the arguments of remove and those of add are never bound to the
  // same strings.
  auto removed = std::make_shared<DRVL_SDS::ProductInfo>();
  CLI::App* remove = products->add_subcommand(
      "remove", "Remove the product-information record A&B&C and its assets of type 5");
  AddPartArguments(*remove, *removed, false);
  SetExamples(*remove,
              "DvKelvane products remove Dravolin Tool 2.0\nDvKelvane products remove Dravolin "
              "Tool 2.0 en");
  SetAction(*remove, invocation, [removed](Session& session) {
    Json::Value details(Json::objectValue);
    details["key"] = ProductKey(*removed);
    return ReportChange(session, session.ops().RemoveProduct(*removed),
                        "Removed product " + ProductKey(*removed) + " and its assets of type 5.",
                        details);
  });
}

}  // namespace dvkelvane
