% Counts the logical inferences of a benchmark's Prolog twin: the calls of its own
% predicates made while main runs (the built-ins and the twin's scaffolding, main, the
% solution counter and the table loader, run without being counted). Every system does
% the same calls for the same program, so the count divides instructions into
% instructions per inference for all of them.
%
% Usage: swipl -q -g "count_inferences('PROGRAM.pl')" -t halt count_inferences.pl
% (prints "inferences N" on standard error)

scaffolding(main).
scaffolding(count).
scaffolding(solutions(_)).
scaffolding(load_table(_)).
scaffolding(load_table(_, _)).

count_inferences(File) :-
    load_files(user:File, []),
    nb_setval(inferences, 0),
    (   once(solve(main)) -> true ; true ),
    nb_getval(inferences, N),
    format(user_error, "inferences ~d~n", [N]).

% The twins use conjunction, disjunction and a cut that ends main (all that follows it
% succeeds once), so the cut can be read as true.
solve(true) :- !.
solve(!) :- !.
solve((A, B)) :- !, solve(A), solve(B).
solve((A ; B)) :- !, ( solve(A) ; solve(B) ).
solve(G) :- scaffolding(G), !, clause(user:G, B), solve(B).
solve(G) :- predicate_property(user:G, built_in), !, call(user:G).
solve(G) :-
    nb_getval(inferences, N0), N is N0 + 1, nb_setval(inferences, N),
    clause(user:G, B), solve(B).
