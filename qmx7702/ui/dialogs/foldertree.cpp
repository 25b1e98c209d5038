/*
 * Shows folders as a tree that reads the disk step by step: an item's sub-folders are listed when
 * it is first expanded or passed through, and then kept. Each item carries its full path, ending
 * in "/", and the methods work from that path, not from the visible text, which is only a caption
 * for the home and data roots. SelectPath makes the roots if needed and opens the tree level by
 * level; RefreshSelected discards one item's children and reads them again.
 */
#include "ui/dialogs/foldertree.h"

#include <QHeaderView>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "core/base/folderentries.h"
#include "core/base/folders.h"
#include "core/base/messages.h"

namespace {

constexpr int pathRole = Qt::UserRole;
// Set once an item's sub-folders have been read, which an empty child list alone could not tell.
constexpr int filledRole = Qt::UserRole + 1;

std::string pathOf(const QTreeWidgetItem* item) {
    return item ? item->data(0, pathRole).toString().toStdString() : std::string();
}

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    // An unset or empty HOME must give an empty string here, because FolderWithSlash would turn it
    // into "/".
    return home && *home ? FolderWithSlash(home) : std::string();
}

bool isFolder(const std::string& path) {
    // The overload with an error code does not throw on a failed check; such a path simply counts
    // as no folder.
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

}  // namespace

std::string FolderWithSlash(std::string path) {
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

TFolderTree::TFolderTree(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    setHeaderLabels({QString()});
    header()->setStretchLastSection(true);
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { fillChildren(item); });
}

// The roots are made when the tree is first used, so that a translated form does not take the
// user's folders for texts of its own.
void TFolderTree::addRoots() {
    if (topLevelItemCount() > 0)
        return;
    std::vector<std::pair<QString, std::string>> roots{{QStringLiteral("/"), "/"}};
    if (const std::string home = homeFolder(); isFolder(home))
        roots.emplace_back(QString::fromStdString(StrFolderHome), home);
    if (const std::string data = FolderWithSlash(GetDataFolder()); isFolder(data))
        roots.emplace_back(QString::fromStdString(StrFolderData), data);
    for (const auto& [text, path] : roots)
        addFolderItem(nullptr, text, path);
}

QTreeWidgetItem* TFolderTree::addFolderItem(QTreeWidgetItem* parent, const QString& text,
                                            const std::string& path) {
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setText(0, text);
    item->setData(0, pathRole, QString::fromStdString(path));
    // The arrow is shown before the children are known, so that the user can expand the item and
    // thereby have it filled.
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return item;
}

void TFolderTree::fillChildren(QTreeWidgetItem* item) {
    if (item->data(0, filledRole).toBool())
        return;
    // Marked before reading, so an empty folder is not read again at each expansion either.
    item->setData(0, filledRole, true);
    const std::string path = pathOf(item);
    std::vector<std::string> names;
    ListDirectory(names, path, "*.*", faDirectory);
    for (const std::string& name : names) {
        // Hidden folders stay out of sight unless a path leads into one.
        if (name.front() != '.' && isFolder(path + name))
            addFolderItem(item, QString::fromStdString(name), path + name + "/");
    }
    if (item->childCount() == 0)
        item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

// The children are read first, so that an item added here cannot be doubled by a later fill. A
// name the listing left out, such as a hidden folder, gets an item of its own at the end.
QTreeWidgetItem* TFolderTree::childNamed(QTreeWidgetItem* item, const std::string& name) {
    fillChildren(item);
    const std::string path = pathOf(item) + name + "/";
    for (int i = 0; i < item->childCount(); ++i) {
        if (pathOf(item->child(i)) == path)
            return item->child(i);
    }
    return addFolderItem(item, QString::fromStdString(name), path);
}

std::string TFolderTree::SelectedPath() const {
    return pathOf(currentItem());
}

bool TFolderTree::SelectPath(const std::string& folder) {
    if (folder.empty() || folder.front() != '/')
        return false;
    // Normalizing removes empty, "." and ".." parts, which would otherwise become items:
    // "/a/./b/../c" gives "/a/c/".
    const std::string target = FolderWithSlash(std::filesystem::path(folder).lexically_normal().string());
    if (!isFolder(target))
        return false;
    addRoots();
    // The root that holds the folder most closely.
    QTreeWidgetItem* item = nullptr;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        const std::string root = pathOf(topLevelItem(i));
        // The closing slash keeps "/home/x/" from matching "/home/xy/". The root "/" matches every
        // target, so an item is always found.
        if (target.starts_with(root) && (!item || root.size() > pathOf(item).size()))
            item = topLevelItem(i);
    }
    std::string rest = target.substr(pathOf(item).size());
    // With the root "/home/x/" and the target "/home/x/a/b/", rest is "a/b/" and the steps are "a"
    // and "b". It ends with a slash until it is used up, so find always succeeds; a target equal
    // to the root skips the loop.
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string name = rest.substr(0, slash);
        rest.erase(0, slash + 1);
        item->setExpanded(true);
        item = childNamed(item, name);
    }
    setCurrentItem(item);
    scrollToItem(item);
    return true;
}

void TFolderTree::RefreshSelected() {
    QTreeWidgetItem* item = currentItem();
    if (!item)
        return;
    qDeleteAll(item->takeChildren());
    // Without this reset fillChildren would return at once and leave the item empty.
    item->setData(0, filledRole, false);
    // A folder that was childless had lost its arrow; it is given back here, and fillChildren
    // takes it away again if there is still nothing inside.
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    fillChildren(item);
    item->setExpanded(true);
}
