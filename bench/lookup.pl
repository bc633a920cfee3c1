% 1 000 000 first-argument lookups in a table of 100 000 facts t(K, V), K = 0..99999,
% V = 3K + 1; the table is generated (bench/gen_lookup_table.sh) into lookup_table.pl in
% the working directory. The keys step by 37 modulo 100000, so every fact is hit ten times.
% The loop is driven by failure; the last lookup's value is the result.
%
% The table is read term by term and asserted: GNU Prolog's compiler cannot take a
% predicate of 100 000 clauses, and in SWI-Prolog this is faster than consulting the file.
:- dynamic(t/2).

load_table(File) :- open(File, read, S), read(S, T), load_table(T, S), close(S).
load_table(end_of_file, _) :- !.
load_table(T, S) :- assertz(T), read(S, T2), load_table(T2, S).

bench(V) :-
    between(0, 999999, I), K is I mod 100000 * 37 mod 100000, t(K, V), I =:= 999999.

main :- load_table('lookup_table.pl'), bench(V), !, write(V), nl.
