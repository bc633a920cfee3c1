% fib(30) by double recursion, with conditions and assignments.
fib(N, F) :- N < 2, F = N.
fib(N, F) :-
    N > 1, N1 is N - 1, N2 is N - 2,
    fib(N1, F1), fib(N2, F2),
    F is F1 + F2.

main :- fib(30, F), write(F), nl.
