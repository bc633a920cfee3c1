% Naive reverse of a 30-element list, 300 000 times. The loop is driven by failure: each
% iteration but the last fails at the final test and backtracks into between/3; the last one
% keeps its result.
app([], L, L).
app([H|T], L, [H|R]) :- app(T, L, R).

nrev([], []).
nrev([H|T], R) :- nrev(T, RT), app(RT, [H], R).

bench(R) :-
    between(1, 300000, I),
    nrev([1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30], R),
    I =:= 300000.

main :- bench(R), !, write(R), nl.
