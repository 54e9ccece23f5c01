/*
 * Drives the contact book through one state that holds both the book and its filters. A load reads
 * the user, waits for the repository and merges the new book into whatever filters the state has
 * by then. Filter events first emit the changed state, so the view reacts at once, and then queue
 * a load. Filter and refresh events act only on a loaded state; in any other they change nothing.
 */
#include "bloc/contact_book/contact_book_bloc.h"

#include "core/app_logs.h"
#include "repositories/connectivity_repository.h"
#include "repositories/contact_book_repository.h"
#include "repositories/user_repository.h"

#include <stdexcept>

namespace merrow {

ContactBookBloc::ContactBookBloc(Dependencies dependencies, TimeSource time, QObject *parent)
    : Bloc(QStringLiteral("ContactBookBloc"), ContactBookLoadingState{}, time, parent), m_deps(dependencies)
{
    log().d(QStringLiteral("ContactBookBloc:constructor"));
    m_connection = m_deps.connectivity.listen([this] {
        if (!isClosed())
            add(ContactBookLoadEvent{});
    });
    connect(this, &BlocBase::closed, this, [this] { m_connection.reset(); });
}

ContactBookBloc::~ContactBookBloc()
{
    close(); // while the hooks the close releases still exist
}

QCoro::Task<> ContactBookBloc::handle(const ContactBookLoadEvent &)
{
    log().d(QStringLiteral("ContactBookBloc:_onContactBookLoadEvent"));
    if (!std::holds_alternative<ContactBookLoadedState>(state()))
        emit(ContactBookLoadingState{}); // a shown book stays on screen during a reload
    std::exception_ptr failure;
    try {
        const std::optional<User> user = m_deps.users.getUser();
        // The throw lands in the catch below, so a missing user takes the same way to the error
        // state as a failed read.
        if (!user)
            throw std::runtime_error("no signed-in user");
        // Named, not temporaries of the co_await expression: g++ 12 may destroy those twice.
        std::function<void(const contact_book::ContactBook &)> onDeferredDone =
            addingEvent<ContactBookDeferredUpdateEvent>(this);
        QCoro::Task<contact_book::ContactBook> read = m_deps.contactBook.getCachedContactBookData(onDeferredDone);
        contact_book::ContactBook book = co_await std::move(read);
        if (isClosed())
            co_return;
        // The filters of the state now: a filter changed while this load waited is kept.
        ContactBookLoadedState loaded;
        // Coming from loading or error there is nothing to copy, and the defaults hold: online
        // employees only, no department ticked and an empty search.
        if (const auto *shown = std::get_if<ContactBookLoadedState>(&state()))
            loaded = *shown;
        loaded.extensionNumber = user->extensionNumber;
        loaded.host = user->host;
        loaded.contactBook = std::move(book);
        loaded.crmIntegrationExists = user->crmIntegrationExists;
        emit(std::move(loaded));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // Every failure, a disposed cache included, ends in the error state: never loading for ever.
    if (isClosed())
        co_return;
    log().e(QStringLiteral("ContactBookBloc:_onContactBookLoadEvent"), failure);
    emit(ContactBookErrorState{exceptionText(failure)});
}

void ContactBookBloc::handle(const ContactBookDeferredUpdateEvent &event)
{
    log().d(QStringLiteral("ContactBookBloc:_onContactBookDeferredUpdateEvent"));
    // Only the book is replaced; the filters, host and extension number of the shown state stay.
    // Outside a shown book the refresh is dropped.
    if (const auto *loaded = std::get_if<ContactBookLoadedState>(&state()))
        emit(loaded->copyWith({.contactBook = event.contactBook}));
}

void ContactBookBloc::changeFilters(ContactBookLoadedState::Changes changes)
{
    const auto *loaded = std::get_if<ContactBookLoadedState>(&state());
    if (!loaded)
        return; // dropped outside a shown book
    // The emit comes before the queued load, so that load finds the new filters in the state and
    // keeps them. The pointer refers into the state being replaced and must not be used after this
    // line.
    emit(loaded->copyWith(std::move(changes)));
    add(ContactBookLoadEvent{});
}

void ContactBookBloc::handle(const ContactBookOnlineFilterEvent &event)
{
    log().d(QStringLiteral("ContactBookBloc:_onContactBookOnlineFilterEvent"));
    changeFilters({.onlyOnline = event.onlyOnline});
}

void ContactBookBloc::handle(const ContactBookAddDepartmentFilterEvent &event)
{
    log().d(QStringLiteral("ContactBookBloc:_onContactBookAddDepartmentFilterEvent"));
    const auto *loaded = std::get_if<ContactBookLoadedState>(&state());
    if (!loaded)
        return;
    // Works on a copy, since the state is changed only by emitting a new one. Adding an id already
    // in the set leaves the set as it was, but the book is still reloaded.
    std::set<QString> departments = loaded->onlyDepartments;
    departments.insert(event.id);
    changeFilters({.onlyDepartments = std::move(departments)});
}

void ContactBookBloc::handle(const ContactBookRemoveDepartmentFilterEvent &event)
{
    log().d(QStringLiteral("ContactBookBloc:_onContactBookRemoveDepartmentFilterEvent"));
    const auto *loaded = std::get_if<ContactBookLoadedState>(&state());
    if (!loaded)
        return;
    std::set<QString> departments = loaded->onlyDepartments;
    // Erasing an id that is not in the set does nothing, and the reload still follows.
    departments.erase(event.id);
    changeFilters({.onlyDepartments = std::move(departments)});
}

void ContactBookBloc::handle(const ContactBookSearchEvent &event)
{
    // This logs the state before the change, so the search length in the line is that of the
    // previous text.
    log().d(QStringLiteral("ContactBookBloc:_onContactBookSearchEvent ") + toLogText(state()));
    changeFilters({.search = event.search});
}

} // namespace merrow
