#pragma once

#include <QFontDatabase>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace tarvell::test {

// Pixel tests of text need the families the Qt backend draws 宋体 and 黑体 with: without them
// Qt falls back to another font and the pixels fail in ways that say nothing about the code. A
// test program registers this environment, so that a missing family fails the run at once,
// naming the Debian package that brings it (scripts/install-deps installs both).
class FontPackages : public ::testing::Environment {
public:
    void SetUp() override {
        struct Family {
            const char* name;
            const char* package;
        };
        const QStringList installed = QFontDatabase::families();
        QStringList missing;
        for (const Family& f : {Family{"AR PL UMing CN", "fonts-arphic-uming"},
                                Family{"WenQuanYi Zen Hei", "fonts-wqy-zenhei"}}) {
            if (!installed.contains(QString::fromUtf8(f.name)))
                missing << QStringLiteral("font \"%1\" is missing: install the Debian package %2")
                               .arg(QString::fromUtf8(f.name), QString::fromUtf8(f.package));
        }
        ASSERT_TRUE(missing.isEmpty()) << missing.join(QStringLiteral("; ")).toStdString();
    }
};

} // namespace tarvell::test
