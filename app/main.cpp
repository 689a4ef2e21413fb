// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace qf::app {

void appMain(LaunchContext context)
{
    // The first root; the start-up sequence replaces it with the application root.
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("appRoot"));
    root->setStyleSheet(QStringLiteral("background: #F9F7EF; color: #1A1A1A;"));
    auto *layout = new QVBoxLayout(root);
    auto *title = new QLabel(QStringLiteral("Quillfin Helmdeck"), root);
    title->setAlignment(Qt::AlignCenter);
    QFont f = title->font();
    f.setPointSize(20);
    title->setFont(f);
    layout->addWidget(title);
    context.showRoot(root);
}

}  // namespace qf::app
