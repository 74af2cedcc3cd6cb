// One entry of a column-to-JSON field map: which dataset column feeds which field of the outside
// livestock-traceability service's JSON records, and what kind of JSON value that field holds.
#pragma once

#include <QString>
#include <atomic>

namespace r13::json {

// Kinds of JSON value, in this order (the ordinals are part of the vocabulary).
enum TJSONTipoCampo {
    tpString = 0,
    tpNumeric = 1,
    tpInteger = 2,
    tpBoolean = 3,
    tpDate = 4,
    tpDateTime = 5,
    tpMoney = 6,
};

class TDeDadosParaJSON {
public:
    TDeDadosParaJSON(QString ANomeColunaDataSet, QString ANomeColunaAPI, TJSONTipoCampo ATipoDoCampoJSon);
    ~TDeDadosParaJSON();
    TDeDadosParaJSON(const TDeDadosParaJSON &) = delete;
    TDeDadosParaJSON &operator=(const TDeDadosParaJSON &) = delete;

    const QString &NomeColunaDataSet() const { return FNomeColunaDataSet; }
    void setNomeColunaDataSet(const QString &v) { FNomeColunaDataSet = v; }
    const QString &NomeColunaAPI() const { return FNomeColunaAPI; }
    void setNomeColunaAPI(const QString &v) { FNomeColunaAPI = v; }
    TJSONTipoCampo TipoDoCampoJSON() const { return FTipoDoCampoJSON; }
    void setTipoDoCampoJSON(TJSONTipoCampo v) { FTipoDoCampoJSON = v; }

    // Entries alive in the process: lets a check after unload see that every entry was freed.
    static int liveCount() { return s_live.load(); }

private:
    QString FNomeColunaDataSet;
    QString FNomeColunaAPI;
    TJSONTipoCampo FTipoDoCampoJSON;
    static std::atomic<int> s_live;
};

} // namespace r13::json
