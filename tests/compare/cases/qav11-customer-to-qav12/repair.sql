update public.khach_hang set han_muc_no = 0 where han_muc_no is null;
