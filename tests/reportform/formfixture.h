// What the filter-form tests share: a small demo plant (made once per test program, server clock
// fixed at 14/12/2026 10:30:00), the module's data module connected to it as the demo user, and a
// stand-in for the person in front of the screen who reads each modal window that opens (message
// box, preview window, search dialog) and closes it.
#pragma once

#include "moduleconfig.h"

#include "data/global_library.h"
#include "plantdb/builder/demodata.h"
#include "plantdb/embeddeddriver.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>

namespace r13::test {

inline constexpr const char *kServerNow = "2026-12-14 10:30:00";
inline constexpr const char *kDemoRolePassword = "ROLE13TEST";

// One demo plant for the whole program; the connection is made per test.
class DemoPlant {
public:
    static DemoPlant &instance()
    {
        static DemoPlant plant;
        return plant;
    }
    QString dbPath() const { return m_dir.filePath(QStringLiteral("plant.db")); }
    QString configPath() const { return m_dir.filePath(QStringLiteral("r13.conf")); }

private:
    DemoPlant()
    {
        plantdb::registerEmbeddedDriver();
        qputenv("R13_SERVER_NOW", kServerNow);
        plantdb::DemoOptions opt;
        opt.weighings = 1500;
        opt.rolePassword = QString::fromLatin1(kDemoRolePassword);
        opt.today = QDate(2026, 12, 14);
        opt.hashIterations = 1;
        plantdb::generateDemo(dbPath(), opt);
        writeModuleConfig(configPath(), roleConfig(QString::fromLatin1(kDemoRolePassword)));
    }
    QTemporaryDir m_dir;
};

// Global_Library connected to the demo plant as `user` with `company` current; gone with it.
class Connected {
public:
    explicit Connected(const QString &user = QStringLiteral("DEMO"), const QString &password = QStringLiteral("demo"),
                       const QString &company = QStringLiteral("1"))
    {
        DemoPlant &plant = DemoPlant::instance();
        m_library = std::make_unique<data::TGlobal_Library>();
        data::Global_Library = m_library.get();
        db::Connection &c = m_library->DBXConnection;
        c.setDatabase(plant.dbPath());
        c.setUserName(user);
        c.setPassword(password);
        c.params().setValue(QStringLiteral("DEFAULT COMPANY"), company);
        c.open();
    }
    ~Connected() { data::Global_Library = nullptr; }
    db::Connection &connection() { return m_library->DBXConnection; }

private:
    std::unique_ptr<data::TGlobal_Library> m_library;
};

// Every modal window that opens while it lives is noted ("box <icon>: <text>" for a message
// box, "window <objectName>" for anything else) and closed: a message box with its OK button,
// any other window by `closer` when set (it may act on the window first) or by reject().
class ModalWatcher {
public:
    using Closer = std::function<void(QWidget *)>;
    explicit ModalWatcher(Closer closer = nullptr) : m_closer(std::move(closer))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start(20);
    }
    QStringList seen;

private:
    void poll()
    {
        if (m_current && !m_current->isVisible())
            m_current = nullptr;
        QWidget *w = QApplication::activeModalWidget();
        if (!w || w == m_current || !w->isVisible())
            return;
        m_current = w;
        if (auto *box = qobject_cast<QMessageBox *>(w)) {
            seen << QStringLiteral("box %1: %2").arg(int(box->icon())).arg(box->text());
            box->done(QMessageBox::Ok);
            return;
        }
        seen << QStringLiteral("window %1").arg(w->objectName());
        if (m_closer) {
            m_closer(w);
        } else if (auto *d = qobject_cast<QDialog *>(w)) {
            d->reject();
        } else {
            w->close();
        }
    }
    QTimer m_timer;
    QPointer<QWidget> m_current;
    Closer m_closer;
};

} // namespace r13::test
