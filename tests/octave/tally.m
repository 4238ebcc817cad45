function r = tally(r, ok, what)
% Counts one check into r = [passed failed], printing what failed.
if ok
    r(1) = r(1) + 1;
else
    r(2) = r(2) + 1;
    fprintf('FAIL: %s\n', what);
end
end
