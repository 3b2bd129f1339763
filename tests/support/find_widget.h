#pragma once
// A screen's widget by its object name, as a person reading the tree or a screen reader's
// script would find it: the one child of `root` (or `root` itself) with that name and type. A
// name that is missing, or that two widgets share, throws, so the test stops on that line with
// the name in its message instead of following a null pointer.
#include <QMap>
#include <QObject>
#include <QString>
#include <stdexcept>

namespace test_support {

template <class T>
T* find(const QObject& root, const QString& name) {
  QList<T*> hits = root.findChildren<T*>(name);
  if (auto* self = qobject_cast<T*>(const_cast<QObject*>(&root)); self && root.objectName() == name)
    hits.prepend(self);
  if (hits.size() == 1) return hits.front();
  const QString where =
      root.objectName().isEmpty() ? QString(root.metaObject()->className()) : root.objectName();
  throw std::runtime_error(QStringLiteral("%1 %2 named \"%3\" under %4")
                               .arg(hits.isEmpty() ? "no" : "more than one",
                                    T::staticMetaObject.className(), name, where)
                               .toStdString());
}

template <class T>
T* find(const QObject* root, const QString& name) {
  if (!root) throw std::runtime_error("no root to look for \"" + name.toStdString() + "\" in");
  return find<T>(*root, name);
}

// A row's buttons named `prefix` + key, by their keys (in a QMap's order).
template <class T>
QMap<QString, T*> find_row(const QObject& root, const QString& prefix) {
  QMap<QString, T*> row;
  for (T* w : root.findChildren<T*>()) {
    if (w->objectName().startsWith(prefix)) row.insert(w->objectName().mid(prefix.size()), w);
  }
  if (row.isEmpty())
    throw std::runtime_error("no " + std::string(T::staticMetaObject.className()) + " named \"" +
                             prefix.toStdString() + "…\"");
  return row;
}

}  // namespace test_support
