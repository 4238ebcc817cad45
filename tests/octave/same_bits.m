function same = same_bits(a, b)
% True when a and b have the same class and size and the same values to
% the last bit, element by element; NaN matches NaN.  (Potentials are never
% -0, so == tells every other bit apart.)
same = strcmp(class(a), class(b)) && isequal(size(a), size(b)) && isreal(a) == isreal(b) && ...
       all((a(:) == b(:)) | (isnan(a(:)) & isnan(b(:))));
end
