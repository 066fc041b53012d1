// products list|add|remove: the product-information records of "_ProdInfo".
#include <memory>
#include <string>
#include <vector>

#include "commands/command_support.h"
#include "commands/commands.h"
#include "exit_codes.h"
#include "text_table.h"

namespace dvkelvane {
namespace {

std::string UpiText(const DRVL_SDS::ProductInfo& info) {
  return info.upiPart1 + "&" + info.upiPart2 + "&" + info.upiPart3 + "&" + info.upiPart4;
}

std::string ProductKey(const DRVL_SDS::ProductInfo& info) {
  return info.upiPart1 + "&" + info.upiPart2 + "&" + info.upiPart3;
}

void AddPartArguments(CLI::App& command, DRVL_SDS::ProductInfo& info, bool withFourth) {
  command.add_option("A", info.upiPart1, "First part of the UPI text A&B&C&D")
      ->required()
      ->check(NonEmpty());
  command.add_option("B", info.upiPart2, "Second part")->required()->check(NonEmpty());
  command.add_option("C", info.upiPart3, "Third part")->required()->check(NonEmpty());
  if (withFourth) {
    command.add_option("D", info.upiPart4, "Fourth part")->required()->check(NonEmpty());
  } else {
    command.add_option("D", info.upiPart4, "Fourth part, optional: the key is A&B&C alone");
  }
}

int ListProducts(Session& session) {
  std::vector<DRVL_SDS::ProductInfo> infos;
  session.Calling("ListProductInfo()");
  if (!session.db().ListProductInfo(infos)) {
    return session.ReportFalse("the service refused the query on \"_ProdInfo\"");
  }
  if (session.json()) {
    Json::Value list(Json::arrayValue);
    for (const auto& info : infos) {
      Json::Value entry(Json::objectValue);
      entry["upiPart1"] = info.upiPart1;
      entry["upiPart2"] = info.upiPart2;
      entry["upiPart3"] = info.upiPart3;
      entry["upiPart4"] = info.upiPart4;
      entry["upi"] = UpiText(info);
      list.append(entry);
    }
    return session.PrintJson(list);
  }
  TextTable table({"A", "B", "C", "D", "UPI"});
  for (const auto& info : infos) {
    table.AddRow({info.upiPart1, info.upiPart2, info.upiPart3, info.upiPart4, UpiText(info)});
  }
  table.Print(session.out());
  session.out() << infos.size() << (infos.size() == 1 ? " product\n" : " products\n");
  return kExitSuccess;
}

}  // namespace

void AddProductCommands(CLI::App& app, Invocation& invocation) {
  CLI::App* products = app.add_subcommand(
      "products", "List, add and remove product-information records (collection \"_ProdInfo\")");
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
  SetAction(*add, invocation, [added](Session& session) {
    session.Calling("AddProductInfo(" + Quoted(UpiText(*added)) + ")");
    if (!session.db().AddProductInfo(*added)) {
      return session.ReportFalse("a product with the key " + Quoted(ProductKey(*added)) +
                                 " exists already, or a part holds a double quote or a backslash");
    }
    Json::Value details(Json::objectValue);
    details["upi"] = UpiText(*added);
    return session.ReportDone("Added product " + UpiText(*added) + ".", details);
  });

  auto removed = std::make_shared<DRVL_SDS::ProductInfo>();
  CLI::App* remove = products->add_subcommand(
      "remove", "Remove the product-information record A&B&C and its assets of type 5");
  AddPartArguments(*remove, *removed, false);
  SetExamples(*remove,
              "DvKelvane products remove Dravolin Tool 2.0\nDvKelvane products remove Dravolin "
              "Tool 2.0 en");
  SetAction(*remove, invocation, [removed](Session& session) {
    session.Calling("RemoveProductInfo(" + Quoted(ProductKey(*removed)) + ")");
    if (!session.db().RemoveProductInfo(*removed)) {
      return session.ReportFalse("no product is stored under the key " +
                                 Quoted(ProductKey(*removed)));
    }
    Json::Value details(Json::objectValue);
    details["key"] = ProductKey(*removed);
    return session.ReportDone(
        "Removed product " + ProductKey(*removed) + " and its assets of type 5.", details);
  });
}

}  // namespace dvkelvane
