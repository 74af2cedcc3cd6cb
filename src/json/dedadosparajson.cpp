// Map entries of the column-to-JSON field maps.
#include "json/dedadosparajson.h"

namespace r13::json {

std::atomic<int> TDeDadosParaJSON::s_live{0};

TDeDadosParaJSON::TDeDadosParaJSON(QString ANomeColunaDataSet, QString ANomeColunaAPI, TJSONTipoCampo ATipoDoCampoJSon)
    : FNomeColunaDataSet(std::move(ANomeColunaDataSet)),
      FNomeColunaAPI(std::move(ANomeColunaAPI)),
      FTipoDoCampoJSON(ATipoDoCampoJSon)
{
    // Copying is deleted, so this constructor is the one place the count rises and the destructor
    // the one place it falls, once per entry.
    ++s_live;
}

TDeDadosParaJSON::~TDeDadosParaJSON()
{
    --s_live;
}

} // namespace r13::json
