% All solutions of 11 queens: each row takes a column by select, checked against the
% queens already placed. The solutions are walked by failing after each; a counter
% (touched once per solution) gives their number.
sel(X, [X|T], T).
sel(X, [H|T], [H|R]) :- sel(X, T, R).

% Q in no diagonal of the queens placed before it; D is the distance in rows.
safe([], _, _).
safe([Q1|Qs], Q, D) :-
    Q =\= Q1 + D, Q =\= Q1 - D, D1 is D + 1, safe(Qs, Q, D1).

queens([], Qs, Qs).
queens(Free, Placed, Qs) :-
    sel(Q, Free, Rest), safe(Placed, Q, 1), queens(Rest, [Q|Placed], Qs).

:- dynamic(solutions/1).
solutions(0).

count :- retract(solutions(N)), N1 is N + 1, assertz(solutions(N1)).

main :-
    (   queens([1,2,3,4,5,6,7,8,9,10,11], [], _), count, fail
    ;   true
    ),
    solutions(N), write(N), nl.
