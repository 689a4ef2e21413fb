// SPDX-License-Identifier: GPL-3.0-or-later
// Built with -fno-rtti: the classes' tables carry no type information.
#include "tests/core/ui/map/surface/foreign_object.h"

#include <QWidget>

namespace qf::test {
namespace {

class ForeignObject : public QObject {
public:
    using QObject::QObject;
    ~ForeignObject() override;
};
ForeignObject::~ForeignObject() = default;

class ForeignWidget : public QWidget {
public:
    using QWidget::QWidget;
    ~ForeignWidget() override;
};
ForeignWidget::~ForeignWidget() = default;

}  // namespace

QObject *makeForeignObject(QObject *parent) { return new ForeignObject(parent); }
QWidget *makeForeignWidget(QWidget *parent, QRect geometry)
{
    auto *w = new ForeignWidget(parent);
    w->setGeometry(geometry);
    return w;
}

}  // namespace qf::test
