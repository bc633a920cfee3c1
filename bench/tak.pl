% tak(18, 12, 6) a hundred times. The loop is driven by failure: each iteration but the
% last fails at the final test and backtracks through tak's alternatives (nothing is cut)
% into between/3; the last one keeps its result.
tak(X, Y, Z, A) :- X =< Y, A = Z.
tak(X, Y, Z, A) :-
    X > Y, X1 is X - 1, Y1 is Y - 1, Z1 is Z - 1,
    tak(X1, Y, Z, A1), tak(Y1, Z, X, A2), tak(Z1, X, Y, A3),
    tak(A1, A2, A3, A).

bench(A) :- between(1, 100, I), tak(18, 12, 6, A), I =:= 100.

main :- bench(A), !, write(A), nl.
